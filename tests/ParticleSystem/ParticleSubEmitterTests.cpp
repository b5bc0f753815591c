// Sub-emitters: the trees the frame schedules (one entry per system at its
// deepest depth, cycles cut, a system spawned by two roots reported), the
// spawn for a parent event, play and stop over hierarchies, and the trigger
// lists scripts read and write, and the collision messages.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
const char* kSubEmitterError = "Sub-emitters must be children of the system that spawns them";

void AddSubEmitter(ParticleSystem& parent, ParticleSystem& child, int type = kSubEmitterDeath)
{
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    SubEmitterEntry entry;
    entry.emitter = &child;
    entry.type = type;
    sub.subEmitters.push_back(entry);
}

void RunFrame()
{
    ParticleSystemManager::UpdateAllSystems();
    ParticleSystemManager::EndUpdateAllSystems();
}
} // namespace

TEST_F(ParticleTest, ASystemReachedTwiceInOneTreeRunsOnceAndCyclesEnd)
{
    ParticleSystem& root = MakeSystem("root");
    ParticleSystem& middle = MakeSystem("middle");
    ParticleSystem& leaf = MakeSystem("leaf");
    AddSubEmitter(root, leaf);
    AddSubEmitter(root, middle);
    AddSubEmitter(middle, leaf);
    root.Play();
    LogCapture::Clear();
    RunFrame();
    EXPECT_EQ(0, LogCapture::Count(kSubEmitterError));
    EXPECT_TRUE(leaf.GetState().drivenByParent);
    EXPECT_FALSE(leaf.GetState().firstUpdate); // it ran, under the middle system
    // A cycle back to the root ends the walks; the back reference (the root
    // is no child of the leaf) is reported.
    AddSubEmitter(leaf, root);
    RunFrame();
    EXPECT_EQ(1, LogCapture::Count(kSubEmitterError));
}

TEST_F(ParticleTest, ASubEmitterOfTwoRootsIsReported)
{
    ParticleSystem& a = MakeSystem("a");
    ParticleSystem& b = MakeSystem("b");
    ParticleSystem& shared = MakeSystem("shared");
    AddSubEmitter(a, shared);
    AddSubEmitter(b, shared);
    a.Play();
    b.Play();
    LogCapture::Clear();
    RunFrame();
    EXPECT_EQ(1, LogCapture::Count(kSubEmitterError));
    EXPECT_FALSE(shared.IsUpdateJobPending());
}

TEST_F(ParticleTest, APlayOverAHierarchyLeavesSubEmittersToTheirParent)
{
    ParticleSystem& parent = MakeSystem("parent");
    ParticleSystem& child = MakeSystem("child");
    ParticleSystem& other = MakeSystem("other");
    child.GetGameObject().QueryComponent<Transform>()->SetParent(parent.GetGameObject().QueryComponent<Transform>());
    AddSubEmitter(parent, child);
    AddSubEmitter(parent, other);
    dynamic_array<ParticleSystem*> list(kMemTempAlloc);
    ParticleSystem::PlayHierarchy(*parent.GetGameObject().QueryComponent<Transform>(), true, list);
    EXPECT_TRUE(parent.IsPlaying());
    EXPECT_FALSE(child.IsPlaying());
    // Stop and clear with children clears the sub-emitters at once, also
    // those on other game objects.
    other.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 3);
    child.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 3);
    list.clear();
    ParticleSystem::StopHierarchy(*parent.GetGameObject().QueryComponent<Transform>(), true, kStopEmittingAndClear, list);
    EXPECT_EQ(0u, other.GetParticleCount());
    EXPECT_EQ(0u, child.GetParticleCount());
    EXPECT_FALSE(parent.IsPlaying());
}

TEST_F(ParticleTest, AParentEventSpawnsAtTheParentUnlessItIsTooOld)
{
    ParticleSystem& child = MakeSystem("child");
    child.GetSettings().moveWithTransform = kSimulationSpaceWorld;
    child.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 2.0f);
    child.GetModules().initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
    child.GetModules().shape.enabled = false;
    child.Play();
    ParticleSubEmission e;
    e.position = Vector3f(4, 5, 6);
    e.count = 3;
    e.age = 2.5f; // older than the children would live
    child.EmitForParentEvent(e);
    EXPECT_EQ(0u, child.GetParticleCount());
    e.age = 0.0f;
    e.properties = kSubEmitterInheritColor;
    e.color = 0xFF00FF00u;
    child.EmitForParentEvent(e);
    ASSERT_EQ(3u, child.GetParticleCount());
    const ParticleArrays& ps = child.GetParticles();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Vector3f(4, 5, 6), Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));
        EXPECT_EQ(0xFF00FF00u, ps.color[i]);
    }
    // An event a second old ages its children by that second.
    e.age = 1.0f;
    child.EmitForParentEvent(e);
    ASSERT_EQ(6u, child.GetParticleCount());
    EXPECT_NEAR(50.0f, child.GetParticles().agePercent[5], 1.5f);
    // Lives between 0.5 and 2 s: a second's catch-up leaves those longer
    // than it. The spare lane of their last group of four draws a life of
    // its own, and neither its death nor its survival counts.
    child.GetModules().initial.startLifetime.Reset(kCurveRandomBetweenValues, 2.0f);
    child.GetModules().initial.startLifetime.minScalar = 0.5f;
    for (uint32_t seed = 1; seed <= 12; ++seed)
    {
        e.randomSeed = seed;
        e.age = 0.0f;
        child.Stop(kStopEmittingAndClear);
        child.EmitForParentEvent(e);
        ASSERT_EQ(3u, child.GetParticleCount());
        std::vector<float> survivors;
        for (size_t i = 0; i < 3; ++i)
            if (1.0f / child.GetParticles().invStartLifetime[i] > 1.0f)
                survivors.push_back(1.0f / child.GetParticles().invStartLifetime[i]);
        e.age = 1.0f;
        child.Stop(kStopEmittingAndClear);
        child.EmitForParentEvent(e);
        ASSERT_EQ(survivors.size(), child.GetParticleCount()) << "seed " << seed;
        for (size_t i = 0; i < survivors.size(); ++i)
            EXPECT_NE(survivors.end(), std::find(survivors.begin(), survivors.end(), 1.0f / child.GetParticles().invStartLifetime[i]))
                << "seed " << seed;
    }
}

TEST_F(ParticleTest, TriggerListsAreReadAndWrittenWithinTheirBounds)
{
    ParticleSystem& system = MakeSystem();
    system.EmitWithParams(Params(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f), 4);
    TriggerModule& trigger = system.GetModules().trigger;
    trigger.enabled = true;
    trigger.actions[kTriggerEnter] = 2;
    trigger.actions[kTriggerExit] = 1;
    ParticleArrays& ps = system.GetParticles();
    ps.triggerParticles[kTriggerEnter].push_back(1);
    ps.triggerParticles[kTriggerEnter].push_back(3);
    ps.triggerParticles[kTriggerExit].push_back(2);
    EXPECT_EQ(2u, system.GetTriggerParticleCount(kTriggerEnter));
    EXPECT_EQ(0u, system.GetTriggerParticleCount(kTriggerExit)); // not a callback
    EXPECT_EQ(0u, system.GetTriggerParticleCount(7));
    EXPECT_EQ(0u, system.GetTriggerParticleCount(-1));
    ParticleRecord records[4] = {};
    ASSERT_EQ(2u, system.GetTriggerParticles(kTriggerEnter, records, 4));
    EXPECT_EQ(0u, system.GetTriggerParticles(9, records, 4));
    records[0].position = Vector3f(1, 1, 1);
    records[1].position = Vector3f(2, 2, 2);
    LogCapture::Clear();
    system.SetTriggerParticles(kTriggerEnter, records, -1, 1);
    EXPECT_EQ(1, LogCapture::Count("Assigning trigger particles to the wrong event type!"));
    EXPECT_EQ(0.0f, ps.position[0][1]);
    system.SetTriggerParticles(9, records, 0, 1); // no such list: nothing
    EXPECT_EQ(0.0f, ps.position[0][1]);
    // Three records for a list of two: the first two land, then the error.
    records[2].position = Vector3f(9, 9, 9);
    system.SetTriggerParticles(kTriggerEnter, records, 0, 3);
    EXPECT_EQ(2, LogCapture::Count("Assigning trigger particles to the wrong event type!"));
    EXPECT_EQ(1.0f, ps.position[0][1]);
    EXPECT_EQ(2.0f, ps.position[0][3]);
}

// Collision messages go once per collider a step's particles hit, however
// many particles hit it: the collider's object hears of the system's and
// the system's of the collider's.
TEST_F(ParticleTest, OneCollisionMessagePairGoesPerCollider)
{
    ParticleSystem& system = MakeSystem("sparks");
    AddComponentByName(system.GetGameObject(), "ParticleMessageProbe", nullptr);
    GameObject* wall = CreateGameObjectWithComponents("wall", {"Transform", "ParticleMessageProbe"});
    GameObject* floor = CreateGameObjectWithComponents("floor", {"Transform", "ParticleMessageProbe"});
    const int32_t wallID = wall->QueryComponent<Transform>()->GetInstanceID();
    const int32_t floorID = floor->QueryComponent<Transform>()->GetInstanceID();
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.collisionMessages = true;
    auto& events = system.GetParticles().collisionEvents;
    for (int32_t id : {wallID, floorID, wallID, wallID})
    {
        ParticleCollisionEventRecord e = {};
        e.colliderInstanceID = e.sortKey = id;
        events.push_back(e);
    }
    ParticleSystem::SortCollisionEvents(system.GetParticles());
    system.SendParticleMessages();
    std::multiset<std::string> heard;
    for (const ParticleMessageEntry& m : ParticleMessageJournal())
    {
        EXPECT_EQ("OnParticleCollision", m.message);
        EXPECT_FALSE(m.immediateDestructionAllowed) << "the system walks its events after each message";
        heard.insert(m.receiver + "<-" + m.other);
    }
    EXPECT_EQ((std::multiset<std::string>{"wall<-sparks", "sparks<-wall", "floor<-sparks", "sparks<-floor"}), heard);
    // Without messages switched on nobody hears of them.
    ParticleMessageJournal().clear();
    collision.collisionMessages = false;
    system.SendParticleMessages();
    EXPECT_TRUE(ParticleMessageJournal().empty());
}

// A particle born past its life dies at once, and its death still spawns.
TEST_F(ParticleTest, ParticlesBornPastTheirLifeRaiseTheirDeathEvents)
{
    ParticleSystem& parent = MakeSystem("parent");
    ParticleSystem& child = MakeSystem("child");
    child.GetGameObject().QueryComponent<Transform>()->SetParent(parent.GetGameObject().QueryComponent<Transform>());
    child.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 5.0f);
    EmissionModule& burst = child.GetModules().emission;
    burst.burstCount = 1;
    burst.bursts[0].countCurve.Reset(kCurveFixedValue, 3.0f);
    child.GetModules().shape.enabled = false;
    AddSubEmitter(parent, child, kSubEmitterDeath);
    parent.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 0.001f);
    parent.GetModules().shape.enabled = false;
    parent.Play();
    child.Play();
    ParticleSystemUpdateData data;
    data.Init(parent);
    data.CollectSubEmitters();
    ASSERT_EQ(1, data.deathCount);
    // Four births spread over a 1 s step: each is far past its 1 ms life.
    parent.GetState().emission.interval = 0.25f;
    parent.GetState().emission.carry = 0.5f;
    parent.EmitParticles(data, parent.GetParticles(), 4, 4, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ(0u, parent.GetParticleCount());
    EXPECT_EQ(12u, child.GetParticleCount()) << "three for each of the four deaths";
    data.Release();
}

// Children an event spawns already past their life die at once, as the
// newborns of any emission do, even when the event needs no catch-up.
TEST_F(ParticleTest, AParentEventsNewbornsPastTheirLifeDieAtOnce)
{
    ParticleSystem& child = MakeSystem("child");
    child.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 0.001f);
    child.GetModules().shape.enabled = false;
    child.Play();
    // Four births spread over the event's step: each ages past its 1 ms life.
    child.GetState().emission.interval = 0.25f;
    child.GetState().emission.carry = 0.5f;
    ParticleSubEmission e;
    e.count = 4;
    e.spreadCount = 4;
    e.age = 0.0f;
    child.EmitForParentEvent(e);
    EXPECT_EQ(0u, child.GetParticleCount());
    // Born at the step's end (no spread), they live.
    e.spreadCount = 0;
    child.EmitForParentEvent(e);
    EXPECT_EQ(4u, child.GetParticleCount());
}

// A new run of a parent restarts its sub-emitters' streams too, so a
// replayed effect repeats: the child's shape places the same particles.
TEST_F(ParticleTest, ANewRunRestartsItsSubEmittersStreams)
{
    ParticleSystem& parent = MakeSystem("parent");
    ParticleSystem& child = MakeSystem("child");
    child.GetSettings().moveWithTransform = kSimulationSpaceWorld;
    child.GetModules().initial.startSpeed.Reset(kCurveFixedValue, 0.0f);
    ASSERT_TRUE(child.GetModules().shape.enabled);
    AddSubEmitter(parent, child, kSubEmitterBirth);
    ParticleSubEmission e;
    e.count = 4;
    auto positions = [&] {
        child.EmitForParentEvent(e);
        std::vector<float> p;
        const ParticleArrays& ps = child.GetParticles();
        for (size_t i = 0; i < ps.GetParticleCount(); ++i)
            for (int k = 0; k < 3; ++k)
                p.push_back(ps.position[k][i]);
        child.Stop(kStopEmittingAndClear);
        return p;
    };
    parent.Play();
    const std::vector<float> first = positions();
    ASSERT_EQ(12u, first.size());
    parent.Stop(kStopEmittingAndClear);
    parent.Play();
    EXPECT_EQ(first, positions());
}

// After a parent's simulation the sub-emitters it fed hold bounds around
// their particles.
TEST_F(ParticleTest, ASimulationRefreshesItsSubEmittersBounds)
{
    ParticleSystem& parent = MakeSystem("parent");
    ParticleSystem& child = MakeSystem("child");
    AddSubEmitter(parent, child, kSubEmitterDeath);
    parent.GetModules().emission.enabled = false;
    child.EmitWithParams(Params(Vector3f(5, 0, 0), Vector3f(0, 0, 0), 5.0f), 1);
    // Measured bounds, as a sub-emitter has them; a stale box at the origin.
    child.GetState().proceduralInvalid = true;
    child.GetState().boundsMin = child.GetState().boundsMax = Vector3f(0, 0, 0);
    parent.Simulate(kSimulateFixedTimeStep, 0.1f);
    EXPECT_GE(child.GetState().boundsMax.x, 5.0f);
    EXPECT_LE(child.GetState().boundsMin.x, 5.0f);
}

// A sub-emitter whose parent has stopped is a system of its own again: a
// play starts its own run, which emits.
TEST_F(ParticleTest, AFormerSubEmitterPlaysItsOwnRun)
{
    ParticleSystem& parent = MakeSystem("parent");
    ParticleSystem& child = MakeSystem("child");
    AddSubEmitter(parent, child);
    parent.Play();
    RunFrame();
    RunFrame();
    ASSERT_TRUE(child.IsStopped());
    parent.Stop(kStopEmittingAndClear);
    RunFrame();
    ASSERT_EQ(-1, parent.GetManagerIndex());
    child.Play();
    EXPECT_FALSE(child.GetState().stopEmitting);
    RunFrame();
    EXPECT_GT(child.GetParticleCount(), 0u);
}
