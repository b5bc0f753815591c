#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Solver/SolverContact.h"
#include "Runtime/Physics2D/Solver/SolverShapes.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/TestObjects.h"
#include "tests/Support/LogCapture.h"

namespace
{
Rigidbody2D& BodyOf(GameObject* go) { return *go->QueryComponent<Rigidbody2D>(); }
}

TEST_F(Physics2DTest, GravityComesFromTheSettings)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 10));
    Step(50);
    EXPECT_NEAR(BodyOf(ball).GetVelocity().y, -9.81f, 1e-3f);
    EXPECT_NEAR(BodyOf(ball).GetPosition().y, 10.0f - 5.0031f, 2e-3f);
    // The transform follows the body after the step.
    EXPECT_NEAR(ball->QueryComponent<Transform>()->GetPosition().y, BodyOf(ball).GetPosition().y, 1e-4f);
}

TEST_F(Physics2DTest, BoxRestsOnTheFloorSleepsAndGetsNoStayWhileAsleep)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 2));
    Step(200);
    EXPECT_NEAR(BodyOf(box).GetPosition().y, 0.5f, 0.02f);
    EXPECT_TRUE(BodyOf(box).IsSleeping());

    std::vector<Probe2DEntry> enter = Entries("OnCollisionEnter2D");
    ASSERT_EQ(enter.size(), 2u);
    // Each side hears of the other, and the relative velocity is the other's minus its own.
    for (const Probe2DEntry& e : enter)
    {
        if (e.receiver == "Box")
        {
            EXPECT_EQ(e.other, "Floor");
            EXPECT_GT(e.relativeVelocity.y, 1.0f);
        }
        else
        {
            EXPECT_EQ(e.receiver, "Floor");
            EXPECT_EQ(e.other, "Box");
            EXPECT_LT(e.relativeVelocity.y, -1.0f);
        }
    }
    EXPECT_TRUE(Entries("OnCollisionExit2D").empty());

    Probe2DJournal().clear();
    Step(10);
    EXPECT_TRUE(Entries("OnCollisionStay2D").empty());
}

TEST_F(Physics2DTest, RecreatingAShapeOnTheFloorSendsNoExitOrEnter)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 1));
    Step(60);
    ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
    Probe2DJournal().clear();
    box->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(1.01f, 1.01f));
    Step(3);
    EXPECT_TRUE(Entries("OnCollisionExit2D").empty());
    EXPECT_TRUE(Entries("OnCollisionEnter2D").empty());
}

// With callbacks on disable (the default), a floor collider that goes away
// sends the last exits at once, unless its whole game object is being
// destroyed: then nobody hears of the contact again. With the switch off, a
// disabled collider's exits wait for the next step and a deactivated one's
// pairs go without any exit.
TEST_F(Physics2DTest, DestroyingAGameObjectSendsNoLastExits)
{
    ASSERT_TRUE(m_Settings->GetCallbacksOnDisable());
    struct Case
    {
        const char* name;
        bool callbacksOnDisable;
        void (*remove)(GameObject&);
        size_t exitsAtOnce, exitsAfterStep;
    } const cases[] = {
        {"deactivated", true, [](GameObject& go) { go.SetActive(false); }, 2u, 2u},
        {"collider destroyed", true, [](GameObject& go) { DestroyObjectImmediate(go.QueryComponent<Collider2D>()); }, 2u, 2u},
        {"game object destroyed", true, [](GameObject& go) { DestroyGameObjectHierarchy(go); }, 0u, 0u},
        {"disabled without callbacks", false, [](GameObject& go) { go.QueryComponent<BoxCollider2D>()->SetEnabled(false); }, 0u, 2u},
        {"deactivated without callbacks", false, [](GameObject& go) { go.SetActive(false); }, 0u, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Settings->SetCallbacksOnDisable(c.callbacksOnDisable);
        GameObject* floor = MakeFloor();
        const int32_t floorID = floor->GetInstanceID();
        GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.55f));
        Step(10);
        ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
        Probe2DJournal().clear();
        c.remove(*floor);
        EXPECT_EQ(Entries("OnCollisionExit2D").size(), c.exitsAtOnce);
        Step(2);
        EXPECT_EQ(Entries("OnCollisionExit2D").size(), c.exitsAfterStep);
        DestroyGameObjectHierarchy(*box);
        if (Object::IDToPointer(floorID))
            DestroyGameObjectHierarchy(*floor);
        Step(1);
        Probe2DJournal().clear();
    }
}

// A collider whose rigidbody goes away moves to the next body up: its old
// contacts end there and then (with callbacks on disable, the default), and
// no record keeps the rigidbody that is gone.
TEST_F(Physics2DTest, AColliderWhoseRigidbodyGoesAwayEndsItsContactsAtOnce)
{
    ASSERT_TRUE(m_Settings->GetCallbacksOnDisable());
    MakeFloor();
    GameObject* body = Make("Body", {"Rigidbody2D"}, Vector2f(0, 0.55f));
    GameObject* child = Make("Child", {"BoxCollider2D"}, Vector2f(0, 0.55f));
    child->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
    Step(10);
    ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 3u);
    Probe2DJournal().clear();
    DestroyObjectImmediate(body->QueryComponent<Rigidbody2D>());
    EXPECT_EQ(Entries("OnCollisionExit2D").size(), 3u) << "the child, the body going and the floor";
    Probe2DJournal().clear();
    Step(3);
    EXPECT_TRUE(Entries("OnCollisionExit2D").empty());
    EXPECT_TRUE(Entries("OnCollisionStay2D").empty());
}

// How a transform edit reaches an interpolating body: a write within 0.0001
// of the last known pose is the pose read back and moves nothing; a real
// move resets the pose history, unless animation wrote it.
TEST_F(Physics2DTest, TransformEditsOfAnInterpolatingBody)
{
    struct Case
    {
        const char* name;
        float dx;
        bool animated, moves, keepsHistory;
    } const cases[] = {{"read back", 0.00005f, false, false, true},
                       {"moved", 0.5f, false, true, false},
                       {"animated", 0.5f, true, true, true}};
    const uint64_t animation = GetTransformChangeDispatchPtr()->GetSystemMaskForInterests(kInterestAnimation);
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(x, 3));
        x += 5.0f;
        Rigidbody2D& body = BodyOf(go);
        body.SetGravityScale(0.0f);
        body.SetInterpolation(kInterpolate);
        Step(2);
        ASSERT_TRUE(body.HasPreviousPose());
        const Vector2f before = body.GetPosition();
        Transform& t = body.GetTransform();
        const Vector3f target = t.GetPosition() + Vector3f(c.dx, 0, 0);
        if (c.animated)
        {
            t.SetLocalPositionWithoutQueue(target, animation);
            GetTransformChangeDispatchPtr()->QueueTransformAccess(t.GetTransformAccess());
        }
        else
            t.SetPosition(target);
        m_Manager->SyncTransforms();
        EXPECT_EQ(body.GetPosition().x, c.moves ? target.x : before.x);
        EXPECT_EQ(body.HasPreviousPose(), c.keepsHistory);
    }
}

TEST_F(Physics2DTest, LeavingTheFloorSendsExit)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.55f));
    Step(20);
    ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
    BodyOf(box).SetPosition(Vector2f(0, 5));
    Step(2);
    EXPECT_EQ(Entries("OnCollisionExit2D").size(), 2u);
}

// Deactivating a body on the floor ends its contacts as disabling its
// collider does: both sides hear the exit at once (callbacks on disable
// are on by default), and the pair begins again when it comes back.
TEST_F(Physics2DTest, DeactivatingABodySendsExitsAtOnce)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.55f));
    Step(20);
    ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
    Probe2DJournal().clear();
    box->SetActive(false);
    EXPECT_EQ(Entries("OnCollisionExit2D").size(), 2u);
    box->SetActive(true);
    Step(20);
    EXPECT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
}

TEST_F(Physics2DTest, TriggersReportTheOtherCollider)
{
    GameObject* zone = Make("Zone", {"BoxCollider2D"}, Vector2f(0, 0));
    zone->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    zone->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(4, 1));
    Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 2));
    Step(60);
    std::vector<Probe2DEntry> enter = Entries("OnTriggerEnter2D");
    ASSERT_EQ(enter.size(), 2u);
    EXPECT_EQ(Entries("OnTriggerExit2D").size(), 2u);
    for (const Probe2DEntry& e : enter)
        EXPECT_EQ(e.other, e.receiver == "Zone" ? "Ball" : "Zone");
    EXPECT_TRUE(Entries("OnCollisionEnter2D").empty());
}

// The write-back turns the transform about world z by the body's turn, so
// a tilt about x stays: the tilted z axis keeps its height while it turns.
TEST_F(Physics2DTest, AWrittenBackTransformKeepsItsTiltAboutX)
{
    GameObject* box = Make("Tilted", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0));
    Transform* transform = box->QueryComponent<Transform>();
    transform->SetRotation(EulerToQuaternion(Vector3f(30.0f * 0.017453292f, 0, 0)));
    BodyOf(box).SetGravityScale(0.0f);
    BodyOf(box).SetAngularVelocity(90.0f);
    Step(25);
    const Quaternionf rotation = transform->GetRotation();
    EXPECT_NEAR(RotateVectorByQuat(rotation, Vector3f(0, 0, 1)).z, std::cos(30.0f * 0.017453292f), 1e-4f);
    EXPECT_NEAR(2.0f * std::atan2(rotation.z, rotation.w) * 57.29578f, BodyOf(box).GetRotation(), 0.1f);
    EXPECT_GT(BodyOf(box).GetRotation(), 40.0f) << "it turned";
}

TEST_F(Physics2DTest, PositionFreezeKeepsAFallingBodysX)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(1, 5));
    BodyOf(ball).SetConstraints(kFreezePositionX2D);
    BodyOf(ball).SetVelocity(Vector2f(3, 0));
    Step(30);
    EXPECT_NEAR(BodyOf(ball).GetPosition().x, 1.0f, 1e-3f);
    EXPECT_LT(BodyOf(ball).GetPosition().y, 4.0f);
}

TEST_F(Physics2DTest, StepsOfMovingBodiesWakeNoSleepingWorker)
{
    // The collection of the bodies' transform changes after a step is
    // waited for at once by the stepping thread, which runs it: a worker
    // woken for it would only add a hand-off to every step.
    struct OwnQueue
    {
        const bool made = GetJobQueue() == nullptr;
        OwnQueue()
        {
            if (made)
                CreateJobQueue("Test Jobs", "Worker Thread", 2);
        }
        ~OwnQueue()
        {
            if (made)
            {
                ShutdownJobSystemThreads();
                CleanupJobSystem();
            }
        }
    } own;
    JobQueue* queue = GetJobQueue();
    ASSERT_NE(queue, nullptr);
    std::vector<GameObject*> balls;
    for (int i = 0; i < 40; ++i)
        balls.push_back(Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(3.0f * i, 10)));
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
    for (GameObject* ball : balls)
        EXPECT_NEAR(ball->QueryComponent<Transform>()->GetPosition().y, BodyOf(ball).GetPosition().y, 1e-4f);
}

TEST_F(Physics2DTest, NaNArgumentsChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 5));
    Rigidbody2D& body = BodyOf(ball);
    body.SetUseAutoMass(false);
    body.SetMass(2.0f);
    body.SetMass(nan);
    EXPECT_EQ(body.GetMass(), 2.0f);
    body.SetDrag(nan);
    EXPECT_EQ(body.GetDrag(), 0.0f);
    body.SetAngularDrag(nan);
    EXPECT_EQ(body.GetAngularDrag(), 0.05f);
    body.SetGravityScale(nan);
    EXPECT_EQ(body.GetGravityScale(), 1.0f);
    body.SetVelocity(Vector2f(1, 0));
    body.SetVelocity(Vector2f(nan, 2));
    EXPECT_EQ(body.GetVelocity().x, 1.0f);
    body.SetAngularVelocity(nan);
    body.AddForce(Vector2f(nan, 0), kForceMode2DImpulse);
    body.AddTorque(nan, kForceMode2DImpulse);
    body.SetRotation(nan);
    body.SetPosition(Vector2f(nan, 0));
    Step(1);
    EXPECT_TRUE(std::isfinite(body.GetPosition().x));
    EXPECT_TRUE(std::isfinite(body.GetPosition().y));
    EXPECT_TRUE(std::isfinite(body.GetRotation()));
    EXPECT_TRUE(std::isfinite(body.GetAngularVelocity()));
    // Infinities clamp.
    body.SetDrag(inf);
    EXPECT_EQ(body.GetDrag(), 1000000.0f);
}

TEST_F(Physics2DTest, StaticBodiesRefuseVelocity)
{
    GameObject* block = Make("Block", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0));
    BodyOf(block).SetBodyType(kRigidbodyStatic);
    LogCapture::Clear();
    BodyOf(block).SetVelocity(Vector2f(1, 0));
    EXPECT_EQ(LogCapture::Count("Cannot use 'velocity' on a static body."), 1);
    // A plain log entry naming the body, not an error.
    for (const CapturedLog& entry : LogCapture::Entries())
    {
        EXPECT_EQ(kLogModeLog, entry.mode);
        EXPECT_EQ(BodyOf(block).GetInstanceID(), entry.instanceID);
    }
    Step(5);
    EXPECT_EQ(BodyOf(block).GetPosition().x, 0.0f);
}

TEST_F(Physics2DTest, NegativeStepIsRefusedAndZeroRuns)
{
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 5));
    EXPECT_FALSE(m_Manager->Simulate(-0.02f));
    EXPECT_EQ(LogCapture::Count("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run."), 1);
    EXPECT_TRUE(m_Manager->Simulate(0.0f));
    EXPECT_EQ(BodyOf(ball).GetPosition().y, 5.0f);
}

// A step asked for from inside a step's messages is refused with its
// warning; the step that sent the message completes.
TEST_F(Physics2DTest, AStepAskedForFromAPhysicsCallbackIsRefused)
{
    MakeFloor();
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 0.6f));
    std::vector<bool> nested;
    Probe2DAction() = [&](const Probe2DEntry& entry) {
        if (entry.message == "OnCollisionEnter2D")
            nested.push_back(m_Manager->Simulate(0.02f));
    };
    int steps = 0;
    while (nested.empty() && steps < 100)
    {
        ASSERT_TRUE(m_Manager->Simulate(0.02f));
        ++steps;
    }
    ASSERT_EQ(nested.size(), 2u) << "the ball's and the floor's";
    EXPECT_FALSE(nested[0]);
    EXPECT_FALSE(nested[1]);
    EXPECT_EQ(LogCapture::Count("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side "
                                "effects therefore the simulation was not run."),
              2);
    const float y = BodyOf(ball).GetPosition().y;
    Probe2DAction() = nullptr;
    EXPECT_TRUE(m_Manager->Simulate(0.02f)) << "the next step runs";
    EXPECT_NEAR(BodyOf(ball).GetPosition().y, y, 0.05f);
}

// A body joins the interpolation from the step after it arrived; between
// steps it is drawn from its previous pose (no time has passed here, so the
// blend is all previous pose) and, extrapolated, at its current one.
TEST_F(Physics2DTest, InterpolationBeginsAfterTheFirstStepAndBlendsFromThePreviousPose)
{
    GameObject* lerped = Make("Lerped", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 10));
    GameObject* pushed = Make("Pushed", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(5, 10));
    BodyOf(lerped).SetInterpolation(kInterpolate);
    BodyOf(pushed).SetInterpolation(kExtrapolate);
    Transform* lerpedTransform = lerped->QueryComponent<Transform>();
    Step(1);
    const float first = lerpedTransform->GetPosition().y;
    ASSERT_LT(first, 10.0f);
    m_Manager->InterpolatePoses();
    EXPECT_EQ(lerpedTransform->GetPosition().y, first) << "no previous pose yet";
    Step(1);
    const float second = BodyOf(lerped).GetPosition().y;
    ASSERT_LT(second, first);
    m_Manager->InterpolatePoses();
    EXPECT_FLOAT_EQ(lerpedTransform->GetPosition().y, first);
    EXPECT_FLOAT_EQ(pushed->QueryComponent<Transform>()->GetPosition().y, BodyOf(pushed).GetPosition().y);
}

// A joint that breaks in a step is heard of before the step's contacts.
TEST_F(Physics2DTest, AJointBreaksBeforeTheStepsCollisionMessages)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.49f));
    // Held to a static body of its own (a joint to the ground body would
    // keep the box from colliding with the floor on it).
    GameObject* anchor = Make("Anchor", {"Rigidbody2D"}, Vector2f(5, 5));
    BodyOf(anchor).SetBodyType(kRigidbodyStatic);
    AddComponentByName(*box, "FixedJoint2D", nullptr);
    FixedJoint2D* joint = box->QueryComponent<FixedJoint2D>();
    joint->SetConnectedBody(&BodyOf(anchor));
    joint->SetBreakForce(0.0f);
    joint->ReCreateJoint(false);
    Step(1);
    std::vector<std::string> heard;
    for (const Probe2DEntry& e : Probe2DJournal())
        if (e.receiver == "Box")
            heard.push_back(e.message);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "OnJointBreak2D");
    EXPECT_EQ(heard[1], "OnCollisionEnter2D");
}

TEST_F(Physics2DTest, TheCompositeMessagesHoldTheirPlacesInTheMessageTable)
{
    const dynamic_array<MessageIdentifier*>& all = GetMessageIdentifiers();
    int added = -1, removed = -1;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (std::strcmp(all[i]->name, "OnCompositeColliderAdded") == 0)
            added = int(i);
        if (std::strcmp(all[i]->name, "OnCompositeColliderRemoved") == 0)
            removed = int(i);
    }
    ASSERT_GE(added, 0);
    EXPECT_EQ(removed, added + 1);
    for (int i : {added, removed})
    {
        EXPECT_EQ(all[i]->options, MessageIdentifier::kNoOptions);
        EXPECT_EQ(all[i]->parameterType, nullptr);
        EXPECT_EQ(all[i]->messageIndex, i);
    }
}

TEST_F(Physics2DTest, RaycastStartingInsideHitsAtFractionZeroFacingBack)
{
    m_Settings->SetQueriesStartInColliders(true);
    Make("Block", {"BoxCollider2D"}, Vector2f(0, 0));
    RaycastHit2DRecord hits[4];
    ContactFilter2D filter;
    int count = m_Manager->Raycast(Vector2f(0, 0), Vector2f(1, 0), 10.0f, filter, hits, 4);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hits[0].normal.y, 0.0f, 1e-6f);

    // From outside: the near face at x = -0.5.
    count = m_Manager->Raycast(Vector2f(-3, 0), Vector2f(1, 0), std::numeric_limits<float>::infinity(), filter, hits, 4);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(hits[0].point.x, -0.5f, 1e-4f);
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 2.5f / 100000.0f, 1e-7f);
}

// Without start-in-collider hits, a ray from inside a box reports nothing,
// whether the box is sharp or has rounded edges.
TEST_F(Physics2DTest, RaycastStartingInsideARoundedBoxIgnoresIt)
{
    m_Settings->SetQueriesStartInColliders(false);
    GameObject* block = Make("Block", {"BoxCollider2D"}, Vector2f(0, 0));
    RaycastHit2DRecord hits[4];
    ContactFilter2D filter;
    for (float edge : {0.0f, 0.25f})
    {
        block->QueryComponent<BoxCollider2D>()->SetEdgeRadius(edge);
        EXPECT_EQ(m_Manager->Raycast(Vector2f(0, 0), Vector2f(0, -1), 10.0f, filter, hits, 4), 0) << edge;
        // From outside the rounded corner is still met: the top at 0.5 plus the edge radius.
        ASSERT_EQ(m_Manager->Raycast(Vector2f(0, 3), Vector2f(0, -1), 10.0f, filter, hits, 4), 1) << edge;
        EXPECT_NEAR(hits[0].point.y, 0.5f + edge, 1e-3f) << edge;
    }
}

// A row of boxes along +x, made in a shuffled order so that the order the
// tree finds them in is not already nearest first: a ray down the row hits
// every box once, nearest first, whether the row is short (sorted in place)
// or long. The queries reuse their lists, so a short ray after a long one
// reports only its own hits, and a small circle after a large one only its
// own colliders.
TEST_F(Physics2DTest, RaysReportEachColliderNearestFirstAndQueriesKeepNothingOver)
{
    for (int boxes : {5, 40})
    {
        SCOPED_TRACE(boxes);
        std::vector<GameObject*> row;
        for (int i = 0; i < boxes; ++i)
        {
            const int slot = (i * 7) % boxes; // 7 is prime to both counts
            row.push_back(Make("Box", {"BoxCollider2D"}, Vector2f(2.0f * static_cast<float>(slot) + 1.0f, 0)));
        }
        std::vector<RaycastHit2DRecord> hits(static_cast<size_t>(boxes) + 4);
        ContactFilter2D filter;
        const float length = 2.0f * static_cast<float>(boxes) + 1.0f;
        const int count = m_Manager->Raycast(Vector2f(-1, 0), Vector2f(1, 0), length, filter, hits.data(), static_cast<int>(hits.size()));
        ASSERT_EQ(count, boxes);
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(hits[static_cast<size_t>(i)].point.x, 2.0f * static_cast<float>(i) + 0.5f, 1e-4f) << i;
        // Only the first box lies within 2.
        EXPECT_EQ(m_Manager->Raycast(Vector2f(-1, 0), Vector2f(1, 0), 2.0f, filter, hits.data(), static_cast<int>(hits.size())), 1);
        EXPECT_NEAR(hits[0].point.x, 0.5f, 1e-4f);

        std::vector<Collider2D*> found(static_cast<size_t>(boxes) + 4);
        EXPECT_EQ(m_Manager->OverlapCircle(Vector2f(0, 0), length, filter, found.data(), static_cast<int>(found.size())), boxes);
        EXPECT_EQ(m_Manager->OverlapCircle(Vector2f(1, 0), 0.25f, filter, found.data(), static_cast<int>(found.size())), 1);
        for (GameObject* go : row)
            DestroyObjectImmediate(go);
    }
}

// Through the module interface: the nearest collider a 3D ray meets and the
// game object it stands for (its rigidbody's when it has one).
TEST_F(Physics2DTest, TheInterfaceFindsTheFirstColliderOnA3DRayAndItsGameObject)
{
    IPhysics2D& physics = *m_Manager;
    GameObject* body = Make("Body", {"Rigidbody2D"}, Vector2f(0, 0));
    BodyOf(body).SetBodyType(kRigidbodyKinematic);
    GameObject* child = Make("Child", {"BoxCollider2D"}, Vector2f(0, 0));
    child->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
    GameObject* loose = Make("Loose", {"BoxCollider2D"}, Vector2f(5, 0));
    loose->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 2));
    RaycastHit2DRecord hit = {};
    ASSERT_TRUE(physics.GetRayIntersectionFirst(Vector3f(0, 0, -10), Vector3f(0, 0, 1), INFINITY, -1, hit));
    EXPECT_EQ(hit.collider, child->QueryComponent<Collider2D>());
    EXPECT_EQ(physics.GetHitGameObject(hit), body);
    ASSERT_TRUE(physics.GetRayIntersectionFirst(Vector3f(5, 0, -10), Vector3f(0, 0, 1), INFINITY, -1, hit));
    EXPECT_EQ(physics.GetHitGameObject(hit), loose);
    EXPECT_NEAR(hit.distance, 12.0f, 1e-4f);
    EXPECT_FALSE(physics.GetRayIntersectionFirst(Vector3f(20, 0, -10), Vector3f(0, 0, 1), INFINITY, -1, hit));
    EXPECT_FALSE(physics.GetRayIntersectionFirst(Vector3f(0, 0, -10), Vector3f(1, 0, 0), INFINITY, -1, hit)) << "a ray that keeps its depth";
    EXPECT_EQ(physics.GetHitGameObject(RaycastHit2DRecord{}), nullptr);
}

// A 3D ray that starts over a collider finds it whatever the settings say,
// its normal the unit way back along the ray in the plane.
TEST_F(Physics2DTest, A3DRayStartingOverAColliderFacesBackInThePlane)
{
    m_Settings->SetQueriesStartInColliders(false);
    Make("Block", {"BoxCollider2D"}, Vector2f(0, 0));
    RaycastHit2DRecord hit = {};
    ASSERT_TRUE(m_Manager->GetRayIntersectionFirst(Vector3f(0, 0, -1), Vector3f(0.1f, 0, 0.995f), INFINITY, -1, hit));
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.point.x, 0.1f / 0.995f, 1e-4f) << "where the ray meets the collider's plane";
    ASSERT_TRUE(m_Manager->GetRayIntersectionFirst(Vector3f(0, 0, -1), Vector3f(0, 0, 1), INFINITY, -1, hit));
    EXPECT_EQ(hit.normal.x, 0.0f) << "straight along z: no way back in the plane";
    EXPECT_EQ(hit.normal.y, 0.0f);
}

TEST_F(Physics2DTest, OverlapsFindColliders)
{
    Make("A", {"CircleCollider2D"}, Vector2f(0, 0));
    Make("B", {"BoxCollider2D"}, Vector2f(3, 0));
    Collider2D* found[4];
    ContactFilter2D filter;
    EXPECT_EQ(m_Manager->OverlapPoint(Vector2f(3.2f, 0.1f), filter, found, 4), 1);
    EXPECT_EQ(found[0]->GetGameObject().GetName(), std::string("B"));
    EXPECT_EQ(m_Manager->OverlapCircle(Vector2f(1.5f, 0), 1.2f, filter, found, 4), 2);
    EXPECT_EQ(m_Manager->OverlapPoint(Vector2f(10, 10), filter, found, 4), 0);
}

// Overlaps come back nearest negative z first; a circle too small to test
// as a circle is a point; a long finite ray reaches past 100000 units, and a
// ray without a direction still finds the collider it starts in.
TEST_F(Physics2DTest, OverlapsSortByDepthAndRaysKeepTheirLengthAndStartTest)
{
    const float depths[] = {1.0f, -2.0f, 0.0f};
    const char* names[] = {"Back", "Front", "Middle"};
    for (int i = 0; i < 3; ++i)
    {
        GameObject* go = Make(names[i], {"BoxCollider2D"}, Vector2f(0, 0));
        Transform* t = go->QueryComponent<Transform>();
        t->SetPosition(Vector3f(0.0f, 0.0f, depths[i]));
    }
    Collider2D* found[4];
    ContactFilter2D filter;
    ASSERT_EQ(m_Manager->OverlapCircle(Vector2f(0, 0), 0.25f, filter, found, 4), 3);
    EXPECT_EQ(found[0]->GetGameObject().GetName(), std::string("Front"));
    EXPECT_EQ(found[1]->GetGameObject().GetName(), std::string("Middle"));
    EXPECT_EQ(found[2]->GetGameObject().GetName(), std::string("Back"));
    ASSERT_EQ(m_Manager->OverlapCircle(Vector2f(0.5f + 5e-6f, 0), 9e-6f, filter, found, 4), 0) << "a point just outside";
    // An infinite minimum depth reaches down to the most negative z, whatever its sign.
    ContactFilter2D upTo0;
    upTo0.useDepth = true;
    upTo0.minDepth = std::numeric_limits<float>::infinity();
    upTo0.maxDepth = 0.0f;
    ASSERT_EQ(m_Manager->OverlapCircle(Vector2f(0, 0), 0.25f, upTo0, found, 4), 2);
    EXPECT_EQ(found[0]->GetGameObject().GetName(), std::string("Front"));
    EXPECT_EQ(found[1]->GetGameObject().GetName(), std::string("Middle"));

    Make("Far", {"BoxCollider2D"}, Vector2f(150000, 0));
    RaycastHit2DRecord hits[4];
    int count = m_Manager->Raycast(Vector2f(10, 0), Vector2f(1, 0), 200000.0f, filter, hits, 4);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(hits[0].distance, 150000.0f - 10.5f, 0.1f);

    m_Settings->SetQueriesStartInColliders(true);
    count = m_Manager->Raycast(Vector2f(150000, 0), Vector2f(0, 0), 5.0f, filter, hits, 4);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].normal.x, 0.0f);
}

// Capsules keep a radius in from their ends (a segment of 0.0001 when no
// longer than wide); one thinner than 0.005, and a box scaled flat, get no
// shape at all.
TEST_F(Physics2DTest, DegenerateCapsulesAndFlatBoxesGetNoShape)
{
    struct Case
    {
        Vector2f size;
        int direction;
        float radius;
        float segment; // < 0: no shape
    };
    const Case cases[] = {
        {Vector2f(0.5f, 1.0f), 0, 0.25f, 0.5f},
        {Vector2f(1.0f, 0.5f), 0, 0.5f, 0.0001f},
        {Vector2f(1.0f, 0.5f), 1, 0.25f, 0.5f},
        {Vector2f(0.004f, 1.0f), 0, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        GameObject* go = Make("Capsule", {"CapsuleCollider2D"}, Vector2f(0, 0));
        CapsuleCollider2D& capsule = *go->QueryComponent<CapsuleCollider2D>();
        capsule.SetDirection(c.direction);
        capsule.SetSize(c.size);
        if (c.segment < 0.0f)
        {
            EXPECT_TRUE(capsule.GetFixtures().empty()) << c.size.x;
            EXPECT_EQ(capsule.GetShapeErrorState(), 1);
            continue;
        }
        ASSERT_EQ(capsule.GetFixtures().size(), 1u) << c.size.x << " x " << c.size.y;
        const auto& shape = *static_cast<const physics2d::b2CapsuleShape*>(capsule.GetFixtures()[0]->GetShape());
        EXPECT_NEAR(shape.m_Radius, c.radius, 1e-6f);
        const physics2d::Vec2 d = shape.m_Centers[1] - shape.m_Centers[0];
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), c.segment, 1e-5f) << c.size.x << " x " << c.size.y;
    }
    GameObject* flat = Make("Flat", {"BoxCollider2D"}, Vector2f(0, 0));
    flat->QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 1, 1));
    BoxCollider2D& box = *flat->QueryComponent<BoxCollider2D>();
    box.SetSize(Vector2f(2, 2));
    EXPECT_TRUE(box.GetFixtures().empty());
    EXPECT_EQ(box.GetShapeErrorState(), 1);
}

TEST_F(Physics2DTest, ContactsOfTwoColliders)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
    Step(10);
    ContactPoint2DRecord points[4];
    ContactFilter2D filter;
    int count = m_Manager->GetColliderColliderContacts(box->QueryComponent<Collider2D>(), floor->QueryComponent<Collider2D>(), filter, points, 4);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(points[i].point.y, 0.0f, 0.05f);    EXPECT_EQ(m_Manager->GetColliderColliderContacts(box->QueryComponent<Collider2D>(), floor->QueryComponent<Collider2D>(), filter, points, 1), 1)
        << "no more points than the results hold";
}

TEST_F(Physics2DTest, ContactNormalPointsFromTheFirstColliderTowardsTheSecond)
{
    // A collision report asks with the party that was hit first, so scripts place impact marks and
    // sparks along this normal, out of the surface that was hit.
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
    Step(10);
    Collider2D* boxCollider = box->QueryComponent<Collider2D>();
    Collider2D* floorCollider = floor->QueryComponent<Collider2D>();
    struct Case
    {
        Collider2D* asking;
        Collider2D* other;
        float normalY;
    } cases[] = {{boxCollider, floorCollider, -1.0f}, {floorCollider, boxCollider, 1.0f}};
    for (const Case& c : cases)
    {
        ContactPoint2DRecord points[4];
        const int count = m_Manager->GetColliderColliderContacts(c.asking, c.other, ContactFilter2D(), points, 4);
        ASSERT_EQ(count, 2);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_NEAR(points[i].normal.x, 0.0f, 1e-4f);
            EXPECT_NEAR(points[i].normal.y, c.normalY, 1e-4f);
            EXPECT_EQ(points[i].collider, c.asking->GetInstanceID());
        }
    }
}

TEST_F(Physics2DTest, ContactRelativeVelocityIsTheAskingCollidersLessTheOthers)
{
    // Turned together with the normal, whichever collider of the pair asks.
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
    Step(10);
    BodyOf(box).SetVelocity(Vector2f(2, 0));
    Step(1);
    Collider2D* boxCollider = box->QueryComponent<Collider2D>();
    Collider2D* floorCollider = floor->QueryComponent<Collider2D>();
    struct Case
    {
        Collider2D* asking;
        Collider2D* other;
        float sign;
    } cases[] = {{boxCollider, floorCollider, 1.0f}, {floorCollider, boxCollider, -1.0f}};
    for (const Case& c : cases)
    {
        ContactPoint2DRecord points[4];
        const int count = m_Manager->GetColliderColliderContacts(c.asking, c.other, ContactFilter2D(), points, 4);
        ASSERT_EQ(count, 2);
        for (int i = 0; i < count; ++i)
            EXPECT_GT(points[i].relativeVelocity.x * c.sign, 1.0f) << points[i].relativeVelocity.x;
    }
}

TEST_F(Physics2DTest, ContactsOfTwoCollidersPassTheDepthAndNormalAngleFilter)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
    Step(10);
    Collider2D* boxCollider = box->QueryComponent<Collider2D>();
    Collider2D* floorCollider = floor->QueryComponent<Collider2D>();
    const float inf = std::numeric_limits<float>::infinity();
    // The angle tested is the direction from the second collider towards the first.
    struct Case
    {
        bool boxFirst;
        bool useDepth, outsideDepth;
        float minDepth, maxDepth;
        bool useAngle, outsideAngle;
        float minAngle, maxAngle;
        int expected;
    } cases[] = {
        {true, false, false, 0, 0, true, false, 80, 100, 2},
        {true, false, false, 0, 0, true, false, 100, 80, 2},
        {true, false, false, 0, 0, true, true, 0, 80, 2},
        {true, false, false, 0, 0, true, true, 80, 100, 0},
        {true, false, false, 0, 0, true, false, 180, 359, 0},
        {false, false, false, 0, 0, true, false, 260, 280, 2},
        {false, false, false, 0, 0, true, false, 80, 100, 0},
        {true, true, false, 1, 2, false, false, 0, 0, 0},
        {true, true, true, 1, 2, false, false, 0, 0, 2},
        {true, true, false, inf, -inf, false, false, 0, 0, 2},
        {false, true, false, 1, 2, false, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ContactFilter2D filter;
        filter.useDepth = c.useDepth;
        filter.useOutsideDepth = c.outsideDepth;
        filter.minDepth = c.minDepth;
        filter.maxDepth = c.maxDepth;
        filter.useNormalAngle = c.useAngle;
        filter.useOutsideNormalAngle = c.outsideAngle;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        ContactPoint2DRecord points[4];
        const int count = c.boxFirst ? m_Manager->GetColliderColliderContacts(boxCollider, floorCollider, filter, points, 4)
                                     : m_Manager->GetColliderColliderContacts(floorCollider, boxCollider, filter, points, 4);
        EXPECT_EQ(count, c.expected) << c.boxFirst << " depth " << c.minDepth << ".." << c.maxDepth << " angle " << c.minAngle << ".."
                                     << c.maxAngle;
    }
}

TEST_F(Physics2DTest, ShortLayerMatrixIsBroughtToThirtyTwoEntries)
{
    dynamic_array<uint32_t> matrix;
    matrix.push_back(0xFFFFFFFEu);
    matrix.push_back(0xFFFFFFFFu);
    m_Settings->SetLayerCollisionMatrix(matrix);
    LogCapture::Clear();
    m_Settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(LogCapture::Count("fewer than 32 entries"), 1);
    ASSERT_EQ(m_Settings->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(0, 0));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(31, 31));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(20, 5));
    // Entry 8's bit 9 is one-sided; a layer out of range is an error and collides.
    matrix.clear();
    matrix.resize_initialized(32, 0xFFFFFFFFu);
    matrix[8] &= ~(1u << 9);
    m_Settings->SetLayerCollisionMatrix(matrix);
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(9, 8));
    LogCapture::Clear();
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(3, 32));
    ASSERT_EQ(LogCapture::Entries().size(), 1u);
    EXPECT_EQ(LogCapture::Entries()[0].message, "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
}

TEST_F(Physics2DTest, DestroyingABodyOnTheFloorLeavesTheFloorQuiet)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 0.5f));
    Step(10);
    DestroyObjectImmediate(box);
    Step(5);
    EXPECT_TRUE(m_Manager->GetPairCount() == 0);
}

// An ignored pair never collides, whichever way round it is asked; a
// collider that is deactivated leaves the set with all its pairs.
TEST_F(Physics2DTest, AnIgnoredPairFallsThroughAndDeactivationForgetsIt)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 2));
    GameObject* other = Make("Other", {"BoxCollider2D"}, Vector2f(20, 0));
    Collider2D& floorCollider = *floor->QueryComponent<Collider2D>();
    Collider2D& boxCollider = *box->QueryComponent<Collider2D>();
    Collider2D& otherCollider = *other->QueryComponent<Collider2D>();
    m_Manager->GetIgnoredCollisions().insert(PhysicsManager2D::IgnoredPairKey(boxCollider, floorCollider));
    m_Manager->GetIgnoredCollisions().insert(PhysicsManager2D::IgnoredPairKey(otherCollider, boxCollider));
    EXPECT_TRUE(m_Manager->IsCollisionIgnored(floorCollider, boxCollider));
    Step(60);
    EXPECT_LT(BodyOf(box).GetPosition().y, -1.0f);
    EXPECT_TRUE(Entries("OnCollisionEnter2D").empty());
    EXPECT_EQ(0u, m_Manager->GetPairCount());

    box->SetActive(false);
    EXPECT_FALSE(m_Manager->IsCollisionIgnored(floorCollider, boxCollider));
    EXPECT_FALSE(m_Manager->IsCollisionIgnored(boxCollider, otherCollider));
    EXPECT_TRUE(m_Manager->GetIgnoredCollisions().empty());
}

TEST_F(Physics2DTest, StoredIterationCountsBeyondRangeAreLimited)
{
    m_Settings->SetVelocityIterations(14090248); // a damaged stored count
    LogCapture::Clear();
    m_Settings->CheckConsistency();
    EXPECT_EQ(LogCapture::Count("iteration counts are out of range"), 1);
    EXPECT_EQ(m_Settings->GetVelocityIterations(), 10000);
    EXPECT_EQ(m_Settings->GetPositionIterations(), 3);
}

// Fixture density follows the collider's density only on a dynamic body
// whose rigid body computes its mass; otherwise it is 1.
TEST_F(Physics2DTest, ColliderDensityCountsOnlyWithAutomaticMass)
{
    struct Case
    {
        bool autoMass;
        float density, fixtureDensity, mass;
    } const cases[] = {{true, 5.0f, 5.0f, 5.0f}, {true, 1.0f, 1.0f, 1.0f}, {false, 5.0f, 1.0f, 2.0f}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(x += 3.0f, 5));
        BodyOf(box).SetMass(2.0f);
        BodyOf(box).SetUseAutoMass(c.autoMass);
        BoxCollider2D* collider = box->QueryComponent<BoxCollider2D>();
        collider->SetDensity(c.density);
        ASSERT_EQ(1u, collider->GetFixtures().size());
        EXPECT_FLOAT_EQ(c.fixtureDensity, collider->GetFixtures()[0]->GetDensity()) << c.autoMass << " " << c.density;
        EXPECT_NEAR(c.mass, BodyOf(box).GetMass(), 1e-4f) << c.autoMass << " " << c.density;
    }
}

// A box turned under a parent scaled unevenly is sheared: its square
// becomes a rhombus, the full matrix and not a scaled rectangle.
TEST_F(Physics2DTest, ABoxUnderAnUnevenlyScaledParentIsSheared)
{
    GameObject* parent = Make("Parent", {}, Vector2f(0, 0));
    parent->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 1, 1));
    GameObject* child = Make("Child", {}, Vector2f(0, 0));
    Transform& t = *child->QueryComponent<Transform>();
    t.SetParent(parent->QueryComponent<Transform>());
    t.SetLocalScale(Vector3f(1, 1, 1)); // parenting kept the world scale
    t.SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, 0.7853982f)));
    AddComponentByName(*child, "BoxCollider2D", nullptr);
    BoxCollider2D& box = *child->QueryComponent<BoxCollider2D>();
    ASSERT_EQ(box.GetFixtures().size(), 1u);
    const auto& shape = *static_cast<const physics2d::b2PolygonShape*>(box.GetFixtures()[0]->GetShape());
    ASSERT_EQ(shape.m_Count, 4);
    const physics2d::Vec2 expected[] = {{1.4142135f, 0}, {-1.4142135f, 0}, {0, 0.7071068f}, {0, -0.7071068f}};
    for (const physics2d::Vec2& e : expected)
    {
        bool found = false;
        for (int i = 0; i < shape.m_Count; ++i)
            found |= std::fabs(shape.m_Vertices[i].x - e.x) < 1e-4f && std::fabs(shape.m_Vertices[i].y - e.y) < 1e-4f;
        EXPECT_TRUE(found) << e.x << ", " << e.y;
    }
}

// The shapes keep the matrix and scale they were built with: a collider that
// moves with its body keeps its fixtures, one whose scale changes rebuilds
// them and rests at its new height.
TEST_F(Physics2DTest, ShapesAreRebuiltOnlyWhenTheirMatrixOrScaleChanges)
{
    MakeFloor();
    GameObject* parent = Make("Parent", {"Rigidbody2D"}, Vector2f(-4, 3));
    BodyOf(parent).SetGravityScale(0.0f);
    GameObject* child = Make("Child", {"BoxCollider2D"}, Vector2f(-4, 3));
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    Step(1);
    const physics2d::SolverFixture* before = child->QueryComponent<BoxCollider2D>()->GetFixtures().at(0);
    parent->QueryComponent<Transform>()->SetPosition(Vector3f(-6, 3, 0));
    Step(1);
    EXPECT_EQ(before, child->QueryComponent<BoxCollider2D>()->GetFixtures().at(0)) << "moved with its body";
    // A scale within rounding of the one the shapes were made with keeps
    // them: a mark put on the live fixture survives (a rebuilt one would
    // take the material's friction again).
    child->QueryComponent<BoxCollider2D>()->GetFixtures().at(0)->SetFriction(0.123f);
    parent->QueryComponent<Transform>()->SetLocalScale(Vector3f(1.000001f, 1, 1));
    Step(1);
    EXPECT_EQ(0.123f, child->QueryComponent<BoxCollider2D>()->GetFixtures().at(0)->GetFriction()) << "scaled by rounding alone";
    parent->QueryComponent<Transform>()->SetLocalScale(Vector3f(1.5f, 1, 1));
    Step(1);
    EXPECT_EQ(0.4f, child->QueryComponent<BoxCollider2D>()->GetFixtures().at(0)->GetFriction()) << "scaled for real";

    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(2, 2));
    Step(150);
    EXPECT_NEAR(0.5f, BodyOf(box).GetPosition().y, 0.02f);
    box->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 1));
    Step(150);
    EXPECT_NEAR(1.0f, BodyOf(box).GetPosition().y, 0.03f) << "twice as tall";
}

// A layer change re-filters the collider's contacts: a box resting on the
// floor falls through once its layer stops colliding with the floor's.
TEST_F(Physics2DTest, ALayerChangeRefiltersTheCollidersContacts)
{
    GameObject* floor = MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 1));
    Step(100);
    ASSERT_NEAR(0.5f, BodyOf(box).GetPosition().y, 0.02f);
    m_Settings->IgnoreLayerCollision(floor->GetLayer(), 8, true);
    box->SetLayer(8);
    Step(50);
    EXPECT_LT(BodyOf(box).GetPosition().y, -1.0f);
    m_Settings->IgnoreLayerCollision(floor->GetLayer(), 8, false);
}

// Loading and activation build the shapes afresh and leave the body as it
// was; any other wake-up re-creates them, which wakes the body.
TEST_F(Physics2DTest, AwakeAfterLoadRebuildsByItsModeBits)
{
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 1));
    BodyOf(box).SetGravityScale(0.0f);
    Step(100);
    ASSERT_TRUE(BodyOf(box).IsSleeping());
    BoxCollider2D* collider = box->QueryComponent<BoxCollider2D>();
    for (AwakeFromLoadMode mode : {kDidLoadFromDisk, kActivateAwakeFromLoad})
    {
        collider->AwakeAfterLoad(mode);
        EXPECT_EQ(collider->GetFixtures().size(), 1u);
        EXPECT_TRUE(BodyOf(box).IsSleeping()) << mode;
    }
    collider->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(collider->GetFixtures().size(), 1u);
    EXPECT_FALSE(BodyOf(box).IsSleeping());
}

// Re-filtering mixes the contacts' friction and restitution again from
// their fixtures: the square root of the product, and the larger one.
TEST_F(Physics2DTest, RefreshFiltersMixesTheContactsMaterialsAgain)
{
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 1));
    Step(60);
    BoxCollider2D* collider = box->QueryComponent<BoxCollider2D>();
    ASSERT_EQ(collider->GetFixtures().size(), 1u);
    physics2d::SolverBody* body = BodyOf(box).GetBody();
    ASSERT_NE(body->GetContactList(), nullptr);
    collider->GetFixtures()[0]->SetFriction(0.8f);
    collider->GetFixtures()[0]->SetRestitution(0.3f);
    collider->RefreshFilters();
    const physics2d::b2Contact& contact = *body->GetContactList()->contact;
    EXPECT_NEAR(contact.GetFriction(), std::sqrt(0.8f * 0.4f), 1e-6f);
    EXPECT_FLOAT_EQ(contact.GetRestitution(), 0.3f);
}

// A scene unload that leaves the world bare gives it the stored gravity
// afresh (here the world's own gravity was changed behind the settings'
// back); the new world steps, touches and writes back like the first.
TEST_F(Physics2DTest, ASceneUnloadRemakesAnEmptyWorldUnderTheStoredGravity)
{
    m_Manager->GetWorld()->SetGravity(physics2d::Vec2(0.0f, 5.0f));
    GetEngineCallbacks().sceneUnloaded.Invoke(1);
    ASSERT_NE(m_Manager->GetWorld(), nullptr);
    EXPECT_EQ(m_Manager->GetWorld()->GetGravity().y, -9.81f);
    EXPECT_TRUE(m_Manager->IsWorldEmpty());

    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 2.0f));
    Step(100);
    EXPECT_NEAR(box->QueryComponent<Transform>()->GetPosition().y, 0.5f, 0.02f);
    EXPECT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
}

// A world that still holds a body, or a fixture on its ground body, is kept.
TEST_F(Physics2DTest, ASceneUnloadKeepsAWorldThatStillHoldsSomething)
{
    const std::vector<std::vector<const char*>> survivors = {{"Rigidbody2D"}, {"CircleCollider2D"}};
    for (const std::vector<const char*>& classes : survivors)
    {
        SCOPED_TRACE(classes.front());
        GameObject* survivor = CreateGameObjectWithComponents("Survivor", {"Transform"});
        for (const char* c : classes)
            AddComponentByName(*survivor, c, nullptr);
        m_Manager->GetWorld()->SetGravity(physics2d::Vec2(0.0f, 5.0f));
        GetEngineCallbacks().sceneUnloaded.Invoke(1);
        EXPECT_EQ(m_Manager->GetWorld()->GetGravity().y, 5.0f);
        DestroyObjectImmediate(survivor);
    }
}

// A box given its own size again (or one within 1e-5) is left as it is, so
// a box asleep on the floor sleeps on; a real change re-creates its shape
// and wakes it.
// A circle disabled on the floor without callbacks on disable owes its exits
// to the next step; a new radius while it is disabled builds nothing and
// keeps that debt.
TEST_F(Physics2DTest, ANewRadiusOnADisabledCircleKeepsItsPendingExits)
{
    m_Settings->SetCallbacksOnDisable(false);
    MakeFloor();
    GameObject* ball = Make("Ball", {"Rigidbody2D", "CircleCollider2D"}, Vector2f(0, 0.55f));
    Step(10);
    ASSERT_EQ(Entries("OnCollisionEnter2D").size(), 2u);
    Probe2DJournal().clear();
    CircleCollider2D* circle = ball->QueryComponent<CircleCollider2D>();
    circle->SetEnabled(false);
    circle->SetRadius(0.3f);
    EXPECT_TRUE(circle->GetFixtures().empty());
    Step(1);
    EXPECT_EQ(Entries("OnCollisionExit2D").size(), 2u);
}

TEST_F(Physics2DTest, ABoxSizeChangeBelowTheToleranceLeavesTheShapeAlone)
{
    struct Case
    {
        Vector2f size;
        bool wakes;
    };
    const Case cases[] = {{Vector2f(1.0f, 1.0f), false}, {Vector2f(1.000005f, 1.0f), false}, {Vector2f(1.1f, 1.0f), true}};
    MakeFloor();
    GameObject* box = Make("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector2f(0, 2));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size.x);
        Step(200);
        ASSERT_TRUE(BodyOf(box).IsSleeping());
        box->QueryComponent<BoxCollider2D>()->SetSize(c.size);
        EXPECT_EQ(BodyOf(box).IsAwake(), c.wakes);
    }
}

// A collider moved under a rigidbody's object joins that body and falls with
// it; moved back out it is static again. A rigidbody moved under another
// takes it as its parent rigidbody.
TEST_F(Physics2DTest, AParentChangeMovesCollidersAndRigidbodiesToTheirNewOwner)
{
    GameObject* holder = Make("Holder", {"Rigidbody2D"}, Vector2f(0, 5));
    GameObject* child = Make("Child", {"CircleCollider2D"}, Vector2f(0, 5));
    CircleCollider2D* circle = child->QueryComponent<CircleCollider2D>();
    Transform* childTransform = child->QueryComponent<Transform>();
    ASSERT_EQ(circle->GetAttachedRigidbody(false), nullptr);

    childTransform->SetParent(holder->QueryComponent<Transform>());
    EXPECT_EQ(circle->GetAttachedRigidbody(false), &BodyOf(holder));
    Step(50);
    EXPECT_NEAR(childTransform->GetPosition().y, 5.0f - 5.0031f, 2e-3f);
    EXPECT_TRUE(circle->OverlapPoint(Vector2f(0, 5.0f - 5.0031f)));

    childTransform->SetParent(nullptr);
    EXPECT_EQ(circle->GetAttachedRigidbody(false), nullptr);
    const float y = childTransform->GetPosition().y;
    Step(10);
    EXPECT_EQ(childTransform->GetPosition().y, y);

    GameObject* rider = Make("Rider", {"Rigidbody2D"}, Vector2f(3, 0));
    ASSERT_EQ(BodyOf(rider).GetParentBody(), nullptr);
    rider->QueryComponent<Transform>()->SetParent(holder->QueryComponent<Transform>());
    EXPECT_EQ(BodyOf(rider).GetParentBody(), &BodyOf(holder));
}
